set client_min_messages = warning;
-- Invitations to a workspace, and the names and avatars of co-members. Safe to run again.

-- An invitation names an address, not an account: the person may not have signed up yet. Only a
-- digest of its token is kept, so the table never holds a working link.
create table if not exists public.organization_invites (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations(id) on delete cascade,
  email text not null check (email <> ''),
  role text not null check (role in ('admin', 'manager', 'editor', 'viewer')),
  status text not null default 'pending' check (status in ('pending', 'accepted', 'revoked')),
  invited_by uuid references auth.users(id) on delete set null,
  token_hash text not null,
  expires_at timestamptz not null default now() + interval '14 days',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
-- One open invitation per address and workspace: inviting again renews it.
create unique index if not exists organization_invites_open
  on public.organization_invites (organization_id, email) where status = 'pending';
select public.use_touch('organization_invites');

-- Those who manage the team see, make and withdraw its invitations; nobody else sees them.
alter table public.organization_invites enable row level security;
drop policy if exists organization_invites_select on public.organization_invites;
create policy organization_invites_select on public.organization_invites for select to authenticated
  using (public.can_manage_org(organization_id));
drop policy if exists organization_invites_insert on public.organization_invites;
create policy organization_invites_insert on public.organization_invites for insert to authenticated
  with check (public.can_manage_org(organization_id) and invited_by = (select auth.uid()) and status = 'pending');
drop policy if exists organization_invites_update on public.organization_invites;
create policy organization_invites_update on public.organization_invites for update to authenticated
  using (public.can_manage_org(organization_id)) with check (public.can_manage_org(organization_id));

-- Names and avatars of the given people, for those who share an active workspace with the caller
-- (and the caller's own); anyone else is left out rather than refused.
create or replace function public.workspace_member_profiles(member_ids uuid[])
returns table (id uuid, full_name text, avatar_url text)
language sql stable security definer set search_path = public as $$
  select p.id, p.full_name, p.avatar_url
  from public.profiles p
  where p.id = any (coalesce(member_ids, '{}'::uuid[]))
    and (p.id = (select auth.uid())
         or exists (select 1 from public.organization_members m
                    where m.user_id = p.id and m.status = 'active'
                      and m.organization_id = any ((select public.caller_org_ids('read'))::uuid[])))
$$;

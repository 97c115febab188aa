set client_min_messages = warning;
-- Profiles, workspaces (organizations) and their members, and the access predicates that every
-- row-level policy of the planner tables is written with. Safe to run again.

create extension if not exists pgcrypto;

create table if not exists public.profiles (
  id uuid primary key references auth.users(id) on delete cascade,
  email text,
  full_name text,
  avatar_url text,
  active_organization_id uuid,
  planner_hidden_card_sections text[],
  planner_card_section_order text[],
  signup_platform text,
  signup_version text,
  signup_platform_claimed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- The card-section layout follows the user from device to device.
alter table public.profiles add column if not exists planner_hidden_card_sections text[];
alter table public.profiles add column if not exists planner_card_section_order text[];
alter table public.profiles drop column if exists card_section_layout;

create table if not exists public.organizations (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  owner_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.organization_members (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations(id) on delete cascade,
  user_id uuid not null references auth.users(id) on delete cascade,
  role text not null default 'viewer' check (role in ('owner', 'admin', 'manager', 'editor', 'viewer')),
  status text not null default 'active' check (status in ('active', 'invited', 'suspended', 'removed')),
  app_access jsonb not null default '{"planner": "edit"}'::jsonb,
  joined_at timestamptz default now(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (organization_id, user_id)
);

alter table public.profiles
  drop constraint if exists profiles_active_organization_id_fkey;
alter table public.profiles
  add constraint profiles_active_organization_id_fkey
  foreign key (active_organization_id) references public.organizations(id) on delete set null;

-- Keeps updated_at honest whatever the client sends.
create or replace function public.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end $$;

-- The caller's role in a workspace, lower-cased, or null when the caller is no active member.
-- Security definer so that policies can ask it without recursing through the members' own policy.
create or replace function public.org_role(org uuid) returns text
language sql stable security definer set search_path = public as $$
  select lower(m.role) from public.organization_members m
  where m.organization_id = org and m.user_id = auth.uid() and m.status = 'active'
  limit 1
$$;

create or replace function public.org_app_access(org uuid, app text) returns text
language sql stable security definer set search_path = public as $$
  select m.app_access ->> app from public.organization_members m
  where m.organization_id = org and m.user_id = auth.uid() and m.status = 'active'
  limit 1
$$;

create or replace function public.is_org_member(org uuid) returns boolean
language sql stable as $$ select public.org_role(org) is not null $$;

-- Owners and admins edit everything; viewers nothing; everyone else where the workspace grants
-- the planner "edit" access.
create or replace function public.can_edit_in_org(org uuid) returns boolean
language sql stable as $$
  select case public.org_role(org)
    when 'owner' then true
    when 'admin' then true
    when 'viewer' then false
    else coalesce(public.org_app_access(org, 'planner') = 'edit', false)
  end
$$;

-- Deleting is for owners, admins, and managers with the planner "edit" access.
create or replace function public.can_delete_in_org(org uuid) returns boolean
language sql stable as $$
  select case public.org_role(org)
    when 'owner' then true
    when 'admin' then true
    when 'manager' then coalesce(public.org_app_access(org, 'planner') = 'edit', false)
    else false
  end
$$;

-- Rows that belong either to one user (no workspace) or to a workspace.
create or replace function public.can_read_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = auth.uid() else public.is_org_member(org) end
$$;

create or replace function public.can_write_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = auth.uid() else public.can_edit_in_org(org) end
$$;

create or replace function public.can_delete_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = auth.uid() else public.can_delete_in_org(org) end
$$;

-- Every new user gets a profile row.
create or replace function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.profiles (id, email) values (new.id, new.email)
  on conflict (id) do nothing;
  return new;
end $$;

drop trigger if exists on_auth_user_created on auth.users;
create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();

-- The creator of a workspace is its owner.
create or replace function public.handle_new_organization() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.organization_members (organization_id, user_id, role, status)
  values (new.id, new.owner_id, 'owner', 'active')
  on conflict (organization_id, user_id) do nothing;
  return new;
end $$;

drop trigger if exists on_organization_created on public.organizations;
create trigger on_organization_created after insert on public.organizations
  for each row execute function public.handle_new_organization();

drop trigger if exists profiles_touch on public.profiles;
create trigger profiles_touch before update on public.profiles
  for each row execute function public.touch_updated_at();
drop trigger if exists organizations_touch on public.organizations;
create trigger organizations_touch before update on public.organizations
  for each row execute function public.touch_updated_at();
drop trigger if exists organization_members_touch on public.organization_members;
create trigger organization_members_touch before update on public.organization_members
  for each row execute function public.touch_updated_at();

alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
alter table public.organization_members enable row level security;

-- A profile is seen by its user and by the people sharing a workspace with them.
drop policy if exists profiles_select on public.profiles;
create policy profiles_select on public.profiles for select to authenticated using (
  id = auth.uid()
  or exists (
    select 1 from public.organization_members m
    where m.user_id = profiles.id and m.status = 'active' and public.is_org_member(m.organization_id)
  )
);
drop policy if exists profiles_update on public.profiles;
create policy profiles_update on public.profiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

drop policy if exists organizations_select on public.organizations;
create policy organizations_select on public.organizations for select to authenticated
  using (public.is_org_member(id) or owner_id = auth.uid());
drop policy if exists organizations_insert on public.organizations;
create policy organizations_insert on public.organizations for insert to authenticated
  with check (owner_id = auth.uid());
drop policy if exists organizations_update on public.organizations;
create policy organizations_update on public.organizations for update to authenticated
  using (public.org_role(id) in ('owner', 'admin')) with check (public.org_role(id) in ('owner', 'admin'));
drop policy if exists organizations_delete on public.organizations;
create policy organizations_delete on public.organizations for delete to authenticated
  using (public.org_role(id) = 'owner');

drop policy if exists organization_members_select on public.organization_members;
create policy organization_members_select on public.organization_members for select to authenticated
  using (user_id = auth.uid() or public.is_org_member(organization_id));
drop policy if exists organization_members_insert on public.organization_members;
create policy organization_members_insert on public.organization_members for insert to authenticated
  with check (public.org_role(organization_id) in ('owner', 'admin') and role <> 'owner');
drop policy if exists organization_members_update on public.organization_members;
-- Admins manage the other members, but an owner's row and the owner role stay the owners' own.
create policy organization_members_update on public.organization_members for update to authenticated
  using (public.org_role(organization_id) = 'owner' or (public.org_role(organization_id) = 'admin' and role <> 'owner'))
  with check (public.org_role(organization_id) = 'owner'
              or (public.org_role(organization_id) = 'admin' and role <> 'owner'));
drop policy if exists organization_members_delete on public.organization_members;
create policy organization_members_delete on public.organization_members for delete to authenticated
  using (public.org_role(organization_id) = 'owner' or (public.org_role(organization_id) = 'admin' and role <> 'owner')
         or user_id = auth.uid());

-- The platform a user first signed up from; the first claim wins.
create or replace function public.claim_signup_platform(p_platform text, p_version text default null)
returns void
language plpgsql security definer set search_path = public as $$
begin
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  update public.profiles
     set signup_platform = p_platform,
         signup_version = p_version,
         signup_platform_claimed_at = now()
   where id = auth.uid() and signup_platform is null;
end $$;

-- Minimum and recommended builds per platform, readable before anyone signs in.
create table if not exists public.app_version_gates (
  id uuid primary key default gen_random_uuid(),
  platform text not null unique,
  minimum_build integer not null default 0,
  force_enabled boolean not null default false,
  recommended_build integer not null default 0,
  latest_version text,
  store_url text not null default '',
  update_message text,
  force_message text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table public.app_version_gates enable row level security;
drop policy if exists app_version_gates_select on public.app_version_gates;
create policy app_version_gates_select on public.app_version_gates for select to anon, authenticated using (true);

-- Schema set-up helpers: the planner tables share four policy shapes, an updated_at trigger and
-- a change-notice trigger; these write them once. Only ever called with this file set's own names.
create or replace function public.use_touch(tbl text) returns void
language plpgsql as $$
begin
  execute format('drop trigger if exists %I on public.%I', tbl || '_touch', tbl);
  execute format('create trigger %I before update on public.%I for each row execute function public.touch_updated_at()',
                 tbl || '_touch', tbl);
end $$;

-- Change notices for realtime subscribers; the arguments are the columns subscribers filter on.
create or replace function public.use_realtime(tbl text, variadic filter_columns text[]) returns void
language plpgsql as $$
declare
  args text := (select string_agg(quote_literal(c), ', ') from unnest(filter_columns) c);
begin
  execute format('drop trigger if exists %I on public.%I', tbl || '_realtime', tbl);
  execute format('create trigger %I after insert or update or delete on public.%I for each row execute function realtime.notify_change(%s)',
                 tbl || '_realtime', tbl, coalesce(args, ''));
end $$;

-- Rows owned by one user, or by a workspace (user_id, organization_id).
create or replace function public.use_scoped_policies(tbl text) returns void
language plpgsql as $$
begin
  execute format('alter table public.%I enable row level security', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_select', tbl);
  execute format('create policy %I on public.%I for select to authenticated using (public.can_read_scoped(user_id, organization_id))', tbl || '_select', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_insert', tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (user_id = auth.uid() and public.can_write_scoped(user_id, organization_id))', tbl || '_insert', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_update', tbl);
  execute format('create policy %I on public.%I for update to authenticated using (public.can_write_scoped(user_id, organization_id)) with check (public.can_write_scoped(user_id, organization_id))', tbl || '_update', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_delete', tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (public.can_delete_scoped(user_id, organization_id))', tbl || '_delete', tbl);
end $$;

-- Rows that hang off a card (card_id) follow the card: readers read, editors write and delete.
create or replace function public.use_card_child_policies(tbl text) returns void
language plpgsql as $$
begin
  execute format('alter table public.%I enable row level security', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_select', tbl);
  execute format('create policy %I on public.%I for select to authenticated using (public.can_read_card(card_id))', tbl || '_select', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_insert', tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (public.can_write_card(card_id))', tbl || '_insert', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_update', tbl);
  execute format('create policy %I on public.%I for update to authenticated using (public.can_write_card(card_id)) with check (public.can_write_card(card_id))', tbl || '_update', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_delete', tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (public.can_write_card(card_id))', tbl || '_delete', tbl);
end $$;

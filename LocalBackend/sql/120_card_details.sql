set client_min_messages = warning;
-- What a card carries besides its own row: checklist, templates, sponsorship deal and payment,
-- and published-post links with their daily numbers. Safe to run again.

create table if not exists public.planner_card_checklist_items (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  title text not null,
  is_done boolean not null default false,
  position integer not null default 0,
  done_at timestamptz,
  done_by uuid,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz default now()
);
create index if not exists planner_card_checklist_items_card on public.planner_card_checklist_items (card_id, position);

create table if not exists public.planner_checklist_templates (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  name text not null,
  items jsonb not null default '[]'::jsonb check (jsonb_typeof(items) = 'array'),
  use_count integer not null default 0,
  last_used_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_card_deals (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null unique references public.planner_cards(id) on delete cascade,
  brand_name text not null default '',
  contact_name text not null default '',
  contact_email text not null default '',
  contact_phone text not null default '',
  deliverables jsonb not null default '[]'::jsonb check (jsonb_typeof(deliverables) = 'array'),
  draft_due_on date,
  publish_on date,
  notes text not null default '',
  created_by uuid default auth.uid(),
  updated_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- One payment per deal; keyed by the card like the deal, so a deal read can embed its payment.
create table if not exists public.planner_card_deal_payments (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null unique references public.planner_card_deals(card_id) on delete cascade,
  fee_amount numeric(14, 2),
  currency text not null default 'INR' check (currency in ('INR', 'USD')),
  payment_status text not null default 'not_invoiced' check (payment_status in ('not_invoiced', 'invoiced', 'paid')),
  payment_due_on date,
  invoiced_at timestamptz,
  paid_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_card_live_posts (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  url text not null,
  platform text not null default 'other'
    check (platform in ('youtube', 'instagram', 'tiktok', 'podcast', 'twitter', 'linkedin', 'other')),
  external_id text,
  position integer not null default 0,
  title text,
  views bigint,
  likes bigint,
  comments bigint,
  stats_fetched_at timestamptz,
  fetch_status text not null default 'pending' check (fetch_status in ('pending', 'ok', 'error', 'not_found')),
  created_at timestamptz default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_card_live_posts_card on public.planner_card_live_posts (card_id, position);

create table if not exists public.planner_card_live_post_stats (
  id uuid primary key default gen_random_uuid(),
  live_post_id uuid not null references public.planner_card_live_posts(id) on delete cascade,
  captured_on date not null,
  views bigint,
  likes bigint,
  comments bigint,
  created_at timestamptz not null default now(),
  unique (live_post_id, captured_on)
);

-- Stats rows follow their post's card.
create or replace function public.can_read_live_post(post uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_card_live_posts p where p.id = post and public.can_read_card(p.card_id))
$$;
create or replace function public.can_write_live_post(post uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_card_live_posts p where p.id = post and public.can_write_card(p.card_id))
$$;
create or replace function public.can_delete_live_post(post uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_card_live_posts p where p.id = post and public.can_delete_card(p.card_id))
$$;

select public.use_touch('planner_card_checklist_items');
select public.use_touch('planner_checklist_templates');
select public.use_touch('planner_card_deals');
select public.use_touch('planner_card_deal_payments');
select public.use_touch('planner_card_live_posts');

select public.use_card_child_policies('planner_card_checklist_items');
select public.use_scoped_policies('planner_checklist_templates');
select public.use_card_child_policies('planner_card_deals');
-- Payments follow the money right instead (see the sponsorship rules).
select public.use_card_child_policies('planner_card_live_posts');

-- A template is changed or deleted by its creator while they may edit, and in a workspace also by
-- those who may delete there; a teammate's template is otherwise left alone.
drop policy if exists planner_checklist_templates_update on public.planner_checklist_templates;
create policy planner_checklist_templates_update on public.planner_checklist_templates for update to authenticated
  using (public.can_write_scoped(user_id, organization_id)
         and (user_id = (select auth.uid()) or (organization_id is not null and public.can_delete_in_org(organization_id))))
  with check (public.can_write_scoped(user_id, organization_id));
drop policy if exists planner_checklist_templates_delete on public.planner_checklist_templates;
create policy planner_checklist_templates_delete on public.planner_checklist_templates for delete to authenticated
  using (public.can_write_scoped(user_id, organization_id)
         and (user_id = (select auth.uid()) or (organization_id is not null and public.can_delete_in_org(organization_id))));

alter table public.planner_card_live_post_stats enable row level security;
drop policy if exists planner_card_live_post_stats_write on public.planner_card_live_post_stats;
drop policy if exists planner_card_live_post_stats_select on public.planner_card_live_post_stats;
create policy planner_card_live_post_stats_select on public.planner_card_live_post_stats for select to authenticated
  using (public.can_read_live_post(live_post_id));
drop policy if exists planner_card_live_post_stats_insert on public.planner_card_live_post_stats;
create policy planner_card_live_post_stats_insert on public.planner_card_live_post_stats for insert to authenticated
  with check (public.can_write_live_post(live_post_id));
drop policy if exists planner_card_live_post_stats_update on public.planner_card_live_post_stats;
create policy planner_card_live_post_stats_update on public.planner_card_live_post_stats for update to authenticated
  using (public.can_write_live_post(live_post_id)) with check (public.can_write_live_post(live_post_id));
drop policy if exists planner_card_live_post_stats_delete on public.planner_card_live_post_stats;
create policy planner_card_live_post_stats_delete on public.planner_card_live_post_stats for delete to authenticated
  using (public.can_delete_live_post(live_post_id));

select public.use_realtime('planner_card_checklist_items', 'card_id');
select public.use_realtime('planner_checklist_templates', 'user_id', 'organization_id');
select public.use_realtime('planner_card_deals', 'card_id');
select public.use_realtime('planner_card_deal_payments', 'card_id');
select public.use_realtime('planner_card_live_posts', 'card_id');
select public.use_realtime('planner_card_live_post_stats', 'live_post_id');
